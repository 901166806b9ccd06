// qorscript --frames 0
// C forms the language does not have, each told once at its place with
// what to write here: a comparison used as a value, a cast, a name of C's
// library the language has not, `char c;` (which declares nothing), and a
// misspelt name given its nearest one by edits, or none.
char both[32];
char c;
int g;
int i;
int n;
int total;
float w;
float x;
int OPEN()
{
  char d;
  g = 5 > 3;
  g = i % 2 == 1;
  g = (i != 3) || (i == 3);
  w = g == 1.0;
  n = sumup(i < 3, 2);
  g = (int)3.7;
  x = (float)i / 2;
  strcpy(both, "narrow");
  strcat(both, "-wide");
  n = atoi(both);
  c = 65;
  d = 66;
  x = sinn(1.0);
  x = Sin(2.0);
  x = sqrt(totl);
  nosuchfunction(1);
}
int sumup(int a, int b)
{
  return a + b;
}
int LOOP()
{
}
int CLOSE()
{
}
