// qorscript --frames 0
// ++ and -- step a variable only in a statement of their own or in a for
// loop's step: inside an expression (a value, an index, an argument, a
// condition, a for loop's start or test, a return) each is refused at its
// place, and the script runs nothing. A sign after a minus is no "--".
int i;
int j;
int x;
int y;
int t[3];
int f(int k)
{
  return k;
}
int OPEN()
{
  x = i++;
  y = ++j;
  t[i++] = 5;
  x = f(i--);
  if (i++ < 3)
  {
    x = 1;
  }
  while (--i > 0)
  {
  }
  for (i = j++; i < 3; i++)
  {
  }
  if (x > 0) y = x--;
  x = 5 - -2;
  return i++;
}
int LOOP()
{
}
int CLOSE()
{
}
