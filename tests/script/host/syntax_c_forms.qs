// qorscript --frames 0
// C forms the language does not have, each refused once at its place with
// what to write instead.
string s;
char buf[8];
int OPEN()
{
  s = "abc";
  buf = "hi";
}
int LOOP()
{
}
int CLOSE()
{
}
