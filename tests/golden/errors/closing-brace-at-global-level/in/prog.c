int x;
}
