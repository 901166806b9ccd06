// qorscript --frames 1 --globals opened,after,looped
// A fault in a parallel run (t[5] is past the array) reaches OPEN only when
// OPEN's call has ended: opened and after are 1 in every run, and LOOP, the
// next call, stops at its first statement (looped stays 0).
int t[4];
int opened;
int after;
int looped;
parallel bad()
{
  t[5] = 1;
}
int OPEN()
{
  bad();
  opened = 1;
  after = 1;
}
int LOOP()
{
  looped = 1;
}
int CLOSE()
{
}
