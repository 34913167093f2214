#QUORVANT1 - Do not remove this line!
FileIdent = ZORRoad 9.0
LibVersion = 9.1.1
Link.0.ID = 0
Link.0.Junctions = -1 -1 -1 -1
Link.0.Node0 = 0 0 0 0
Link.0.Node1 = 300 400 0 90
Link.0.RST = undefined
Link.0.RL.ID = 1
Link.0.Seg.0.ID = 5
Link.0.Seg.0.Type = Straight
Link.0.Seg.0.Param = 200 0 0 0 0 0 0 0
Link.0.Seg.1.ID = 23
Link.0.Seg.1.Type = TurnLeft
Link.0.Seg.1.Param = 100 90 0 0 0 0 0 0
Link.0.Seg.2.ID = 24
Link.0.Seg.2.Type = Straight
Link.0.Seg.2.Param = 300 0 0 0 0 0 0 0
Link.0.LaneSection.0.ID = 6
Link.0.LaneSection.0.Start = 0
Link.0.LaneSection.0.LaneL.0.ID = 7
Link.0.LaneSection.0.LaneL.0 = 0 3.5 3.5 0 0 0 0
Link.0.LaneSection.0.LaneL.0.ARP = 8 9 10 11 12 13
Link.0.LaneSection.0.LaneR.0.ID = 15
Link.0.LaneSection.0.LaneR.0 = 0 3.5 3.5 0 0 0 0
Link.0.LaneSection.0.LaneR.0.ARP = 16 17 18 19 20 21
LanePath.0 = 14 7 2 10 0.1 0.1
LanePath.1 = 0x16 15 $T=2 - - "0.1"
LanePath.2 = 40 5 2 10 0.1 0.1
UserPath.0 = 31 0 1 2 2 1
UserPath.0.Nodes:
	32 1 0 -1.75 -999 0
	33 1 650 -1.75 -999 0
UserPath.1 = 34 0 1 2
ConPath.0 = 35 0 22 10 0 31 20 0 0 1 -1 -1
ConPath.1 = 36 99 1 2 3
ConPath.1.RL = 37
ConPath.1.Width:
	38 0 0 0 1 3 -999 -999 -999
	39 1 $W=5 0 1 3 -999 -999
Route.0.ID = 29
Route.0.DrvPath:
	22
	35
	31
Route.0.DrvPath.ID = 30
Route.1.ID = 41
Route.1.Name = Route_0
Route.1.DrvPath = 14
MaxUsedObjId = 41
