// qorscript --frames 0
// A switch on a float and a case value given twice: C refuses both.
float x = 2.7;
int r;
int n;
int OPEN()
{
  switch (x)
  {
    case 2: r = 1; break;
  }
  switch (n)
  {
    case 1: r = 1; break;
    case 2: r = 2; break;
    case 1: r = 3; break;
  }
}
int LOOP()
{
}
int CLOSE()
{
}
