// qorscript --frames 0 --globals g,h,a,b,c,i,x,e,k,m,n,q,ch,w,r,dl,txt,lc,ls,lt
// Numbers and declarations read as C reads them: exponents and a leading
// point in statements as in initialisers, and a declaration that ends at
// its ';' with more on its line, character literals with their escapes
// and the characters that end statements, initialisers computed from
// numbers and texts copied into char arrays. The values are C's.
float g = 1.5e3;
float h = .25;
float a;
float b;
float c;
int i;
float x;
float e[2] = {1.5e-3, .5};
int k; int m;
int n = 2; float q = 2.5e-1;
int ch[6];
int w = 7 / 2;
float r = 0.25 * 2 + 1.5e-1;
int dl;
int ls = -2147483648;
int lt[2] = {-2147483648, 7};
char txt[4] = "a;b";
int lc;
int OPEN()
{
  float l = 2.5e-1; int d; int v;
  int dm = 8-2;
  char loc[4] = "xyz";
  g = 1.5e3 + .25;
  a = 1e-3 * 2;
  b = -.5 + 2E2;
  c = 3.4e38 / 1e1;
  i = 1e3;
  x = l;
  if (h < 2.5e-1) i = 7;
  d = 4; v = 5;
  k = d; m = v;
  dl = dm;
  lc = loc[1] + loc[3];
  ch[0] = '\n';
  ch[1] = '\0' + '\\';
  ch[2] = ';';
  ch[3] = '{';
  if (ch[3] == '{') ch[4] = ' ';
  ch[5] = '\t';
}
int LOOP()
{
}
int CLOSE()
{
}
