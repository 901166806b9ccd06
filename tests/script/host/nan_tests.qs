// qorscript --frames 0 --globals lt,le,gt,ge,ltc,lec,gtc,gec,lim,both,loop,li,ci,mi
// Every order test of a NaN is false, as in C, in every form: a test of
// two plain variables (read on its tree), a computed side (a compiled
// test), a NaN on the right, a test inside && and || and a loop's test.
// An int variable keeps 16777217 from a literal or an int variable, and
// 16777216 from a value computed in floats.
int lt;
int le;
int gt;
int ge;
int ltc;
int lec;
int gtc;
int gec;
int li;
int ci;
int mi;
int lim;
int both;
int loop;
int n;
float x;
float y;
int OPEN()
{
  x = 0;
  x = x / x;
  y = 1;
  if (x < y)
  {
    lt = 1;
  }
  if (x <= y)
  {
    le = 1;
  }
  if (x > y)
  {
    gt = 1;
  }
  if (x >= y)
  {
    ge = 1;
  }
  if (x < y + 0)
  {
    ltc = 1;
  }
  if (x <= y + 0)
  {
    lec = 1;
  }
  if (x > y + 0)
  {
    gtc = 1;
  }
  if (x >= y + 0)
  {
    gec = 1;
  }
  n = 3;
  if (x < n)
  {
    lim = lim + 1;
  }
  if (x < n * 1.0)
  {
    lim = lim + 2;
  }
  if (n * 1.0 > x)
  {
    lim = lim + 4;
  }
  if ((x < y) && (n == 3))
  {
    both = both + 1;
  }
  if ((n == 4) || (x <= y * 2.0))
  {
    both = both + 2;
  }
  while (x < y * 2.0)
  {
    loop = loop + 1;
    break;
  }
  li = 16777217;
  ci = li;
  mi = li * 1.0;
}
int LOOP()
{
}
int CLOSE()
{
}
