// qorscript --frames 0 --globals k
// A fault is recorded with the function it happened in and ends the call
// there: OPEN reads past t, so spill, whose store past t would fault in
// spill, is not called; the record names OPEN.
int t[4];
int k;
int spill(int p)
{
  t[p + 9] = 1;
  return 0;
}
int OPEN()
{
  k = t[k + 9];
  spill(2);
}
int LOOP()
{
}
int CLOSE()
{
}
