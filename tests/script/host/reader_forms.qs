// qorscript --frames 0 --globals s,t,n,m,w,k,x,i,c,e
string s = "ab"
  "cd";
int t[3] = {1,
  2,
  3};
int n;
int m;
char w[16];
int k;
int x;
int i;
int c;
int e[4];
int chain(int a)
{
  int r;
  if (a == 1) {
    r = 10;
  } else if (a == 2) {
    r = 20;
  } else {
    r = 30;
  }
  return r;
}
int OPEN()
{
  int a[3] = {4,
    5, 6};
  n = t[t[0]] + a[2];
  t[2] = 5;
  m = t[2];
  strcpy(w, "[x");
  k = w[0];
  x = 1;
  if (x) for (i = 0; i < 3; i++) c = c + 2;
  if (x == 0) for (i = 0; i < 9; i++) c = c + 100;
  if (x) for (i = 0; i < 2; i++) {
    c = c + 1;
  }
  e[1] = chain(1);
  e[2] = chain(2);
  e[3] = chain(3);
}
int LOOP()
{
}
int CLOSE()
{
}
