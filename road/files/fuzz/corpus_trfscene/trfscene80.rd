#QUORVANT1 - Do not remove this line!
FileIdent = ZORRoad 8.0
Link.0.ID = 1
Link.0.Junctions = -1 -1 -1 -1
Link.0.Node0 = 0 0 0 0
Link.0.RL.ID = 2
Link.0.Seg.0.ID = 3
Link.0.Seg.0.Type = Straight
Link.0.Seg.0.Param = 1000 0 0 0 0 0 0 0
Link.0.LaneSection.0.ID = 4
Link.0.LaneSection.0.Start = 0
Link.0.LaneSection.0.LaneL.0.ID = 5
Link.0.LaneSection.0.LaneL.0 = 0 3.5 3.5 0 0 0 0
Link.0.LaneSection.0.LaneR.0.ID = 6
Link.0.LaneSection.0.LaneR.0 = 0 3.5 3.5 0 0 0 0
RL.2.Mount.0.ID = 70 2
RL.2.Mount.0 = 100 1 -6 0 2 6 0 0 0
RL.2.Mount.0.0 = 1 3.0 0.5 0 0 0 0 CtrlA 0 1 0 - 0 1 10 3 10 2 0
RL.2.Mount.0.1 = 1 3.5 0.5 0 0 0 0 - 0 -1 0 - 0 1 10 3 10 2 0
RL.2.Mount.0.2 = 0 2.5 -1 0 0 0 0 0 -1 0 Limit - 50 0.6 0.6 0 - - - 0 0 0 - - - 0 0 0
RL.2.Mount.0.2.Size = 0.6 0.6
RL.2.Mount.1 = 200 0 -6 0 2147483647 0 0 0 0
RL.2.Mount.1.3 = 1 3.0 0 0 0 0 0 CtrlA 0 1 0 - 0 0 1 1 1 1 1
RL.2.TrfBarrier.0 = 20 0 80 0 -4 0 0.3 0.8 1 0 4 0 0 0 grey -
RL.2.TrfBarrier.0.Tex0 = 2 3
RL.2.RoadMarking.0 = 10 24 50 324 1.75 0 0.12 0 1 2 0 3 6 0 0 0 -
RL.2.RoadMarking.0.PointList:
	0 0
	5 1
