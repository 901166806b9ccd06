// qorscript --frames 0 --globals n
// A text local used without ever being given a buffer is reported at its
// declaration.
int n;
char out[16];
int OPEN()
{
  string s;
  n = 5;
  strcpy(out, s);
}
int LOOP()
{
}
int CLOSE()
{
}
