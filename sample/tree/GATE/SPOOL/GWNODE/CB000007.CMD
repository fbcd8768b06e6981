S D.gwnodeB0007 D.gwnodeB0007 uucp - D.gwnodeB0007 0666
S D.gwnodeY0007 X.gwnodeY0007 uucp - D.gwnodeY0007 0666
