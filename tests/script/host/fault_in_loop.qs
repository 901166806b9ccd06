// qorscript --frames 1 --globals m,t
// A fault in the body of a counted loop names its own line (16), not the
// line of the body's first statement.
int m;
int t[4];
int OPEN()
{
  m = 0;
}
int LOOP()
{
  int i;
  for (i = 0; i < 3; i++)
  {
    m = m + 1;
    t[i * 2] = m;
  }
}
int CLOSE()
{
}
