int a;
else {
