// qorscript --frames 0
// A quote its line ends before it closes, an octal escape past 377 and
// sizeof of a name declared nowhere are each refused at their place,
// named; nothing runs.
char t[16];
char g[8] = "ab;
int k;
int OPEN()
{
  strcpy(t, "a\");
  k = 'x;
  k = strlen("\400");
  k = sizeof(banana);
  k = 5;
}
int LOOP()
{
}
int CLOSE()
{
}
