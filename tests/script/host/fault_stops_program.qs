// qorscript --frames 3 --globals t,n
// An index past the array's end in the first frame (i stays at 39): the
// program stops there, and its later frames run nothing, whatever back
// end runs it.
int t[4];
int n;
int OPEN()
{
}
int LOOP()
{
  int i;
  n = n + 1;
  for (i = 0; i < 40; i++) { }
  t[i] = 7;
}
int CLOSE()
{
}
