// qorscript --frames 2 --globals a,b,c,d,x,m,n,p,q,e
vector a;
vector b;
vector c;
vector d;
float x;
matrix m;
matrix n;
pixel p;
pixel q;
vector e[2];
int OPEN()
{
  a.Init(1, 0, 0);
  b.Init(0, 1, 0);
  c = a ^ b;
  x = a | b + 2;
  d = -a + b * 2;
  m.Translation(1, 2, 3);
  n.Scaling(2, 2, 2);
  n = m * n;
  e[1] = c * n;
  p.Init(1, 2);
  q = p * 3 - p;
}
int LOOP()
{
  c = c + a;
  d.Zero();
}
int CLOSE()
{
}
