S D.gwnodeA001234 D.gwnodeA001234 uucp - D.gwnodeA001234 0666
S D.gwnodeA00123r X.gwnodeA00123r uucp - D.gwnodeA00123r 0666
