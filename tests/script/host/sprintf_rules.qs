// qorscript --frames 0 --globals a,b,c,d
// sprintf's rules of the language's own: %c of 0 writes no byte (its
// padding stays), an int conversion cuts a float toward zero and a float
// conversion converts an int; a format held in a text copies a conversion
// it does not make as it stands (told once on standard error) and goes on.
char a[32];
char b[32];
char c[32];
char d[32];
char fm[16];
float x;
int i;
int OPEN()
{
  x = -2.7;
  i = 3;
  sprintf(a, "<%c|%3c>", 0, 0);
  sprintf(b, "%d|%x|%c", x, 2.9, 65.9);
  sprintf(c, "%f|%.1e", i, 7);
  strcpy(fm, "%d%q%d");
  sprintf(d, fm, 1, 2);
}
int LOOP()
{
}
int CLOSE()
{
}
