// qorscript --frames 0 --globals s,t,n,m,w,k
string s = "ab"
  "cd";
int t[3] = {1,
  2,
  3};
int n;
int m;
char w[16];
int k;
int OPEN()
{
  int a[3] = {4,
    5, 6};
  n = t[t[0]] + a[2];
  t[2] = 5;
  m = t[2];
  strcpy(w, "[x");
  k = w[0];
}
int LOOP()
{
}
int CLOSE()
{
}
