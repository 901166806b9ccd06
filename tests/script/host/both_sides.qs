// qorscript --frames 1 --globals r,k
// Both sides of && and || are computed, on every path: the first || reads
// t[k] inside the array although k > 1 already decides; the && then reads
// t[i] past the array although i < n is already false, and the run faults
// there.
int t[4];
int n;
int i;
int r;
int k;
int OPEN()
{
  n = 4;
  i = 4;
  k = 2;
  if ((k > 1) || (t[k] > 0))
  {
    r = 1;
  }
  if ((i < n) && (t[i] > 0))
  {
    r = 2;
  }
}
int LOOP()
{
}
int CLOSE()
{
}
