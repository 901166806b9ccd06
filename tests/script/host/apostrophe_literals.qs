// qorscript --frames 0 --globals c,d,e,k,m,n,w
// A character literal of an apostrophe or a backslash ends where C ends
// it: the ';', '{' and ',' after it on its line are the statement's own.
// The same text compiled by cc prints the same.
int c;
int d;
int e;
int k;
int m;
int n;
int w;
int twice(int v)
{
  return v * 2;
}
int OPEN()
{
  int q = '\'', r = 4;
  c = '\''; d = '\\'; e = 5; // e's value
  if (c == '\'') { k = 1; } else { k = 2; }
  if (d == '\'') m = 1; else m = 3;
  n = twice('\'') + r;
  while (w < '\'') { w = w + 13; }
  w = w + q;
}
int LOOP()
{
}
int CLOSE()
{
}
