// qorscript --frames 0 --globals a,b,c,d,e,f,g,h,n,w
// Block heads written without blanks, as much C is written: "if(",
// "){", "else{", "}else{", "}else if(" read as their spaced forms; cc
// prints the same values for the same text.
int a;
int b;
int c;
int d;
int e;
int f;
int g;
int h;
int n;
int w;
int k;
int i;
int OPEN()
{
  k = 2;
  if(k == 2)
  {
    a = 1;
  }
  if (k == 2){
    b = 1;
  }
  if(k == 3){
    c = 1;
  }else{
    c = 2;
  }
  if(k == 1){
    d = 1;
  }else if(k == 2){
    d = 2;
  }else{
    d = 3;
  }
  if(k == 1)
  {
    e = 1;
  }
  else{
    e = 5;
  }
  if(k == 2) f = 7;
  if(k == 3) g = 1; else g = 4;
  for(i = 0; i < 4; i++){
    n = n + i;
  }
  while(w < 20){
    w = w + 7;
  }
  switch(k){
  case 2:
    h = 9;
    break;
  }
}
int LOOP()
{
}
int CLOSE()
{
}
