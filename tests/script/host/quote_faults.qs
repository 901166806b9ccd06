// qorscript --frames 0
// A quote its line ends before it closes, an octal escape past 377 and
// sizeof of a name declared nowhere, sizeof of an element past the
// variable's indices and sizeof without its brackets are each refused at
// their place, named; nothing runs.
char t[16];
char g[8] = "ab;
int k;
int OPEN()
{
  strcpy(t, "a\");
  k = 'x;
  k = strlen("\400");
  k = sizeof(banana);
  k = sizeof(k[0]) + sizeof(t[1][2]);
  k = sizeof t / 2;
  k = 5;
}
int LOOP()
{
}
int CLOSE()
{
}
