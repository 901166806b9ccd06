// qorscript --frames 0 --globals s
// A literal format with a conversion sprintf does not make, or with fewer
// values than its conversions take, is refused where it stands; the script
// then runs nothing.
char s[32];
int OPEN()
{
  sprintf(s, "%5d|%n", 7);
  sprintf(s, "at 100%");
  sprintf(s, "%5y", 7);
  sprintf(s, "%hs", "a");
  sprintf(s, "%5%");
  sprintf(s, "%02d:%02d", 3);
}
int LOOP()
{
}
int CLOSE()
{
}
