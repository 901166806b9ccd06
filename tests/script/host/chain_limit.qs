// qorscript --frames 0 --globals low,calls
// Three functions calling each other in a ring reach the thread's limit of
// 546 nested calls (OPEN and 545 of theirs) before any of them has 256
// frames: the fault says which limit stopped it.
int low;
int calls;
int ra(int k)
{
  low = k;
  calls = calls + 1;
  if (k > 0) {
    rb(k - 1);
  }
  return 0;
}
int rb(int k)
{
  low = k;
  calls = calls + 1;
  if (k > 0) {
    rc(k - 1);
  }
  return 0;
}
int rc(int k)
{
  low = k;
  calls = calls + 1;
  if (k > 0) {
    ra(k - 1);
  }
  return 0;
}
int OPEN()
{
  ra(900);
}
int LOOP()
{
}
int CLOSE()
{
}
