// qorscript --frames 0
int n;
int OPEN()
{
  n = 1 +* 2;
  while (n < 3)
  {
    n = n 1;
  }
}
int LOOP() {
  n = 2;
}
int CLOSE()
{
}
