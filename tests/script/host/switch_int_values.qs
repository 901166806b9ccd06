// qorscript --frames 0 --globals r
// A switch on what C types an int runs as before (r 11 as C gives it):
// constants the language folds, an int quotient.
float x = 2.7;
int r;
int n = 7;
float ff()
{
  return 1.5;
}
int OPEN()
{
  switch (-4 + 7) { case 3: r = 1; break; }
  switch (n / 2) { case 3: r = r + 10; break; }
}
int LOOP()
{
}
int CLOSE()
{
}
