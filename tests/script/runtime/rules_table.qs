// The rules every path shares, one global per case; rules_reference.py
// computes what each must hold with numpy's int32 and float32.
int a;
int b;
int c;
int z;
float zf;
float nz;
float m;
float na;
float nb;
char ts[16];
float tf;
int c7;
char s[8];
int d0;
int d1;
int d2;
int d3;
float fd;
int m0;
int p0;
int p1;
int p2;
int p3;
int p4;
int p5;
int p6;
float fp;
int tp[2];
int e0;
float ab0;
float ab1;
float ab2;
float ab3;
int c1;
int c2;
int c3;
int c4;
int c5;
int c6;
int OPEN()
{
  a = 50331652;
  b = 3;
  c = 2147483647;
  z = 0;
  zf = 0;
  d0 = a / z;
  d1 = 7 / z;
  d2 = a / z + 1;
  d3 = a / (z * b);
  fd = a / z;
  m0 = a % z;
  a = 16777217;
  p0 = a * b;
  p1 = a + a;
  p2 = c + a;
  p3 = c * b;
  p4 = a * b + 0;
  p5 = a * 1.0;
  p6 = a * 3;
  fp = a * b;
  tp[1] = a * b;
  e0 = tp[1];
  m = -1;
  nz = zf * m;
  ab0 = abs(nz);
  ab1 = abs(-2.5);
  ab2 = abs(nz * 3);
  ab3 = abs(nz) + abs(nz);
  na = zf / zf;
  nb = abs(na);
  s[1] = 233;
  s[1] += 2.75;
  s[2] = 100;
  s[2] += 2.75;
  s[3] = 200;
  s[3] -= 0.5;
  s[4] = 10;
  s[4] += -12.25;
  s[5] = 233;
  s[5] += b;
  s[6] = 250;
  s[6] -= -7.5;
  s[7] = 5;
  s[7] += zf - 0.75;
  c1 = s[1];
  c2 = s[2];
  c3 = s[3];
  c4 = s[4];
  c5 = s[5];
  c6 = s[6];
  c7 = s[7];
  sprintf(ts, "%d", evalIntString("5/0"));
  tf = evalFloatString("1/0");
}
int LOOP()
{
}
int CLOSE()
{
}
