int a;
do {
