// qorscript --frames 0
// A for head whose parts ',' separates is told once, at the head, and the
// reading stops there.
int k;
int OPEN()
{
  for (k = 0, k < 3, k++)
  {
  }
}
int LOOP()
{
}
int CLOSE()
{
}
