// qorscript --frames 0 --globals k
// A fault is recorded once, with the function it happened in: OPEN reads
// past t, then calls spill, whose store past t faults again where the
// statements go on; the record still names OPEN.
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
