// qorscript --frames 0 --globals lt,le,gt,ge,ltc,lec,gtc,gec,li,ci,mi
// The two readings of NaN in if tests, as the bytecode path has them: a
// test of two plain variables is evaluated on its tree, where every
// comparison with NaN is false; any other test is compiled, where < and <=
// are "not >=" and "not >" and so true on NaN. An int variable keeps
// 16777217 from a literal or an int variable, and 16777216 from a value
// computed in floats.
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
