#QUORVANT1 - Do not remove this line!
FileIdent = ZORRoad 9.0
Link.0.ID = 5
Link.0 = 0 0 $X=1 100 0 0 0 0 - -1 -1 -1 -1 motorway "mat a"
Seg = 6 1 2 3 4 5 6 7 8 - - 1 1 1 1 1 1 1 1 1 1 0 0 0 0 0 0 0 0 2 0 0 0 1 1 1
Lane = 3 3 0 0 0 0 0 1 -1 -1 0 3 -999 -999 -999 0 1
MaxUsedObjId = 20
