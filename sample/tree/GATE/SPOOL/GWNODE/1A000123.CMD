S D.gwnodeA0123 D.gwnodeA0123 uucp - D.gwnodeA0123 0666
S D.gwnodeX0123 X.gwnodeX0123 uucp - D.gwnodeX0123 0666
