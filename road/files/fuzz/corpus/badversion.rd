#QUORVANT1 - Do not remove this line!
FileIdent = ZORRoad 7.2
X = $(N="a b") - "q\"x" ;;
