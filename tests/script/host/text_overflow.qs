// qorscript --globals s,t
char s[6];
char t[4];
int OPEN()
{
  strcpy(s, "abc");
  sprintf(t, "%d", 123456);
}
int LOOP()
{
}
int CLOSE()
{
}
