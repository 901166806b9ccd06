// qorscript --frames 1 --globals x,y,i
// A registry row holds the size of its storage: PI is one float, so PI[0]
// reads it and PI[1] (one past its end) is the array-bound fault.
float x;
float y;
int i;
int OPEN()
{
  i = 1;
  x = PI[0];
}
int LOOP()
{
  y = PI[i];
}
int CLOSE()
{
}
