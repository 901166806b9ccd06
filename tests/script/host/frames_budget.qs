// qorscript --globals depth
// A self-calling function with a 24 MiB local array: the saved frames of a
// program hold at most 64 MiB, so the call that would save a third frame is
// refused with the fault that names the frames' size instead of running out
// of memory.
int depth;
int deep(int k)
{
  int a[6000000];
  a[5999999] = k;
  depth = k;
  if (k < 100) {
    deep(k + 1);
  }
  return a[5999999];
}
int OPEN()
{
  deep(1);
}
int LOOP()
{
}
int CLOSE()
{
}
