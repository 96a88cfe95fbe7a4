// Keeps a folder library buildable while the folder is still empty.
