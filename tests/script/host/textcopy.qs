// qorscript --frames 0 --globals s,n,got,inner,outer
// A script function's text parameter is a copy sized from its argument:
// the callee's change stays with it, a long literal arrives whole, a text
// variable without storage takes the block the callee gave its parameter,
// and a function calling itself keeps each activation's copy.
char s[8];
int n;
string got;
char inner[8];
char outer[8];
int change(string t)
{
  strcpy(t, "zz");
}
int measure(string t)
{
  n = strlen(t);
}
int give(string t)
{
  t = malloc(6);
  strcpy(t, "given");
}
int nest(string t, int d)
{
  if (d == 0) {
    nest("in", 1);
    strcpy(outer, t);
  }
  else {
    strcpy(inner, t);
  }
}
int OPEN()
{
  strcpy(s, "keep");
  change(s);
  measure("0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789");
  give(got);
  nest("out", 0);
}
int LOOP()
{
}
int CLOSE()
{
}
