#QUORVANT1 - Do not remove this line!
FileIdent = ZORRoad 5.1
Link.0.ID = 1
Link.0.Junctions = -1 -1 -1 -1
Link.0.Node0 = 0 0 0 0
Link.0.RL.ID = 2
Link.0.Seg.0.Type = PointList
Link.0.Seg.0.Param = 0 1 0 0 2 0 0 0
Link.0.Seg.0.PointList:
	0 0
	13.9 1.2
	27.4 4.8
	40 10.7
Link.0.LaneSection.0.Start = 0
Link.0.LaneSection.0.LaneL.0 = 0 3.5 3.5 0 0 0 0
Link.0.LaneSection.0.LaneR.0 = 0 3.5 3.5 0 0 0 0
RL.2.Marker.0.Type = DrvPylon
RL.2.Marker.0.Param = 20 0 0 0 x 1 2.5
MaxUsedObjId = 20
