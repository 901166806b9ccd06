// qorscript --frames 2 --globals s,v,w,n,k,c,m,i,x,u,d
char s[16];
char v[12];
char w[8];
int n;
int k;
int c;
int m;
int i;
float x;
char u[8];
string d;
int OPEN()
{
  strcpy(s, "hello");
  n = strlen(s);
  k = strcmp(s, "hello") + strcmp(s, "help") * 10;
  c = strchar(s, 108);
  m = strmatch(s, "ell");
  sprintf(v, "%d-%5.2f", 3, 2.5);
  strcpy(w, "12 ab");
  sscanf(w, "%d %s", i, u);
  strconcat(w, "abc", 2);
  x = evalhelper(2);
  d = malloc(4 * 4);
  sprintf(d, "<%s|%c>", u, 65);
}
float evalhelper(int q)
{
  return q * 1.5;
}
int LOOP()
{
  n = n + strlen(w);
  strncpy(s, s, 2, "xyz", 1);
}
int CLOSE()
{
}
