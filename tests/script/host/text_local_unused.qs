// qorscript --frames 0 --globals n
// A text local that no statement uses needs no buffer, as an unused
// pointer in C.
int n;
int OPEN()
{
  string s;
  n = 5;
  n = n + 1;
  n = n + 1;
}
int LOOP()
{
}
int CLOSE()
{
}
