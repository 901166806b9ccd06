// qorscript --globals n,x
// Faults the compiler reports once each, at their place: a number with two
// points, a for step that assigns no loop variable, a statement that is
// nothing known, an unknown function inside an expression (with the
// nearest name). The script then runs nothing.
int n;
int i;
int j;
float x;
float y;
float g = 1.2.3;
int OPEN()
{
  float z = 4.5.6;
  x = 1.2.3 + 1.0;
  n = 12.5.7;
  for (i = 0; i < 10; j++) n++;
  for (i = 0; i < 10; i++, j++) n++;
  for (i = 0; i < 10; i == 3) n++;
  integer quota;
  y = sqrtt(4.0);
  y = 1 + Sin(2.0);
}
int LOOP()
{
}
int CLOSE()
{
}
