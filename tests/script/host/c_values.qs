// qorscript --frames 0 --globals a,b,t,q,s,sn,h,fi,gx,hr,c7,l,m,w,eq,nz,ninf,pz,pinf,nj,ci,cm,cb,cr,cl,cd,dj,dl,dv,dm,p1,p2,p3,p4,p5,p6,p7,n1,n2,n3,s1,s2,s3,z1,z2,z3,z4,z5,z6
// Forms that compute what C computes, cc -O0 -fwrapv printing the same
// values for the same text: ++ and -- as statements of their own, before or
// after a variable or an element; an int function's return cut toward zero
// (of a float variable, of a sum with its own call, read through a call in
// an expression and through a switch); a sum or product of two int
// literals in 32 bits, a float compared with 1 + 1 as with the float 2;
// the minus of a float zero is -0, of an int all 32 bits; an int function's
// int return and its call into an int variable in all 32 bits (through a
// parameter, a local, a recursion), and a difference of two int leaves as
// the sum keeps them, past 2^24 and at INT_MAX and INT_MIN; ++, --, +=
// and -= of an int variable or literal on an int variable in 32 bits;
// every order test of a NaN false, with a side computed or not; an int
// function's call inside a sum or a test with the int it returned (a sum
// past 2^24 or wrapping inside the function); an int zero made by a
// product or a minus without a sign (1.0 divided by it is +inf), also
// where the product or sum is of literals alone.
int a;
int b;
int n1;
int n2;
int n3;
int s1;
int s2;
int s3;
float z1;
float z2;
float z3;
float z4;
float z5;
float z6;
float dn;
int lim;
int q0;
int j0;
int t[3];
float q;
float s;
int sn;
float h;
int fi;
int gx;
int hr;
int c7;
int l;
int m;
int w;
float y;
int eq;
float z;
float nz;
float ninf;
float pz;
float pinf;
int j;
int nj;
int ci;
int cm;
int cb;
int cr;
int cl;
int cd;
int dj;
int dl;
int dv;
int dm;
int k2;
int p1;
int p2;
int p3;
int p4;
int p5;
int p6;
int p7;
float x;
int quarter()
{
  return 1.0 / 4.0;
}
int scaled(int k)
{
  return k * 1.25;
}
int half(int k)
{
  return k / 2;
}
int g()
{
  return x;
}
int climb(int n)
{
  if (n < 1)
  {
    return 0.5;
  }
  return climb(n - 1) + 1.75;
}
int fact(int n)
{
  if (n < 2)
  {
    return 1;
  }
  return n * fact(n - 1);
}
int id(int v)
{
  return v;
}
int twice(int v)
{
  return v + v;
}
int wsum(int u, int v)
{
  return u + v;
}
int most()
{
  return 2147483647;
}
int down(int n, int v)
{
  if (n < 1)
  {
    return v;
  }
  return down(n - 1, v);
}
int through(int v)
{
  int u;
  u = id(v);
  return u;
}
int less(int v)
{
  return v - 1;
}
int OPEN()
{
  int i;
  a = 5;
  ++a;
  b = 5;
  --b;
  b--;
  t[1] = 7;
  ++t[1];
  t[2]++;
  --t[0];
  q = quarter();
  s = scaled(2);
  sn = scaled(-3);
  h = half(7);
  fi = fact(12);
  x = -2.7;
  gx = g();
  hr = climb(3);
  c7 = 0;
  switch (scaled(6))
  {
  case 7:
    c7 = 1;
    break;
  }
  l = 16777217 + 2;
  m = 16777217 * 1;
  w = 2147483647 + 1;
  y = 2.9;
  eq = 0;
  if (y == 1 + 1)
  {
    eq = 1;
  }
  z = 0.0;
  nz = -z;
  ninf = 1.0 / -z;
  pz = -nz;
  pinf = 1.0 / pz;
  j = 16777217;
  nj = -j;
  ci = id(j);
  k2 = 2147483647;
  cm = id(k2);
  cb = most();
  cr = down(3, k2);
  cl = through(k2);
  cd = less(j);
  dj = j - 2;
  dl = 5 - j;
  k2 = 5;
  dv = cm - k2;
  k2 = -2147483647 - 1;
  dm = k2 - 1;
  p1 = 16777217;
  p1++;
  p2 = 16777217;
  p2 += 2;
  p3 = 16777217;
  k2 = 4;
  p3 -= k2;
  p4 = 2147483647;
  p4++;
  p5 = -2147483647 - 1;
  p5--;
  p6 = -2147483647 - 1;
  k2 = 3;
  p6 -= k2;
  p6 += 1;
  p7 = 16777217;
  for (i = 0; i < 3; i++)
  {
    p7++;
    p7 -= k2;
  }
  dn = 0;
  dn = dn / dn;
  lim = 3;
  if (dn < lim)
  {
    n1 = 1;
  }
  if (dn < lim * 1.0)
  {
    n2 = 1;
  }
  if ((lim > 0) && (dn <= lim + 0.5))
  {
    n3 = 1;
  }
  s1 = 5 + twice(-2147483647 - 1);
  s2 = wsum(-16777219, 16777217) + 7;
  s3 = 0;
  if (wsum(2147483647, -2147483600) > 40)
  {
    s3 = 1;
  }
  q0 = -8;
  z1 = 1.0 / (q0 * 0);
  j0 = 0;
  z2 = 1.0 / (-j0);
  z3 = -j0;
  z4 = -8 * 0;
  z5 = 1.0 / (-(8 + -8));
  z6 = 1.0 / z4;
}
int LOOP()
{
}
int CLOSE()
{
}
