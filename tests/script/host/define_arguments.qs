// qorscript --frames 0
// A define with arguments is refused at its line, and its use says so.
#define SQR(x) ((x)*(x))
int g;
int OPEN()
{
  g = SQR(3);
}
int LOOP()
{
}
int CLOSE()
{
}
