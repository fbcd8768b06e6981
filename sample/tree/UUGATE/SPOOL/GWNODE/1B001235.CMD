S D.gwnodeB001235 D.gwnodeB001235 uucp - D.gwnodeB001235 0666
S D.gwnodeB00123r X.gwnodeB00123r uucp - D.gwnodeB00123r 0666
