// qorscript --globals n
int n;
int OPEN()
{
  n = 1;
  if (n > 0) {
    n = 2;
}
int LOOP()
{
}
int CLOSE()
{
}
