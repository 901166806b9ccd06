// qorscript --frames 0 --globals m,n,p,q,c,r,k,w,a,b,e,d,z
// Brackets and operators in quoted texts and characters are text: the
// calls and conditions around them read as cc reads the same text.
char s[16];
char u[16];
int m;
int n;
int p;
int q;
int c;
int r;
int k;
int w;
int a;
int b;
int e;
int d;
int z;
int OPEN()
{
  strcpy(s, "a)b");
  strcpy(u, "a(b");
  m = strlen("x)y") + 1;
  n = strcmp(s, "a)b") + 5;
  p = strlen(u) * 2 + strlen("((");
  q = strcmp(u, "a(b") - strcmp(s, "a)b") + strlen("))(") * 10;
  c = '(' + 1;
  if (s[1] == ')')
  {
    r = 1;
  }
  if (u[1] == '(' && strlen("(") == 1)
  {
    r = r + 2;
  }
  if (strcmp(s, "a)b") == 0) k = strlen(s) + strlen(")");
  while (w < strlen("((((") + 1)
  {
    w++;
  }
  strcpy(u, "a!");
  if (strcmp(u, "a!") == 0)
  {
    a = 1;
  }
  if (strcmp(u, "x<y") != 0)
  {
    b = 2;
  }
  if (strlen("a=b") == 3 && strcmp(u, "&&") != 0)
  {
    e = 3;
  }
  if (strcmp(u, "|") == 0 || strlen("a||b;") == 5)
  {
    d = 4;
  }
  while (z < strlen("<=>!"))
  {
    z++;
  }
}
int LOOP()
{
}
int CLOSE()
{
}
