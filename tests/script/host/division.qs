// qorscript --globals c,d,f,x,y,w
// An int divided by an int zero gives 999999 on every path: a folded
// constant (over a folded int zero too), a compiled block into an int and
// into a float; a remainder by zero gives the left operand. A float
// divisor divides as floats.
int c;
int d;
int e;
int f;
int a;
float x;
float y;
float z;
float w;
int OPEN()
{
  a = 50331652;
  e = 0;
  z = 0.0;
  c = 7 / 0;
  d = a / e;
  f = a % e;
  x = a / e;
  y = 1.0 / z;
  w = 7 / (8 * 0);
}
int LOOP()
{
}
int CLOSE()
{
}
