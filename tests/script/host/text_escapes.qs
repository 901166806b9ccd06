// qorscript --frames 0 --globals a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p,q
// Text and character literals read C's escapes wherever they stand (a
// statement, a call, a declaration's value, a local's or a global's),
// '"' and '\'' end where C ends them, and sizeof gives C's sizes: the same
// text compiled by cc prints the same.
#define N 7
char t[16];
char u[16] = "x\101y";
int arr[5];
float fa[3];
int w = '\n';
int quote = '"';
int a;
int b;
int c;
int d;
int e;
int f;
int g;
int h;
int i;
int j;
int k;
int l;
int m;
int n;
int o;
int p;
int q;
int count(int x)
{
  char local[12];
  return x + sizeof(local) + sizeof(x);
}
int OPEN()
{
  int v = '\n';
  int semi = ';';
  a = strlen("a\\b");
  b = strlen("x\0y") * 10 + strlen("\0");
  c = strlen("x\101y") + strlen("x\x41y") * 10;
  d = strlen("\")") + strlen("\\\\") * 10;
  e = v + w * 100;
  strcpy(t, "x\"y");
  f = strlen(t) * 1000 + t[1];
  g = strlen("\t\r\a\b\f\v\?") * 1000 + '\\' + '\'';
  h = '{' + semi + '#' + quote;
  i = strlen(u) * 1000 + u[1];
  j = sizeof(a) + sizeof(arr) * 100 + sizeof(t) * 10000;
  k = sizeof(fa) + sizeof(int) * 100 + count(1) * 1000;
  l = N + strlen("N");
  m = strlen("a;b{c}//d#e");
  switch (c) { case 33: n = '}'; break; }
  if (t[1] == '"') { o = '\x7f' + '\177' + '\0'; }
  sprintf(t, "%d\n%s", 4, "\\n");
  p = strlen(t) * 1000 + t[1];
  q = '\101' + '\x41' + '\t' + '\v';
}
int LOOP()
{
}
int CLOSE()
{
}
